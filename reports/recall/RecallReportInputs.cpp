/*
 * Turns the report window's field values into what a run needs: the first problem to show, the
 * query's bound values and the page-header texts. The three functions share no state and take the
 * inputs as they are. recallParametersFrom() checks nothing, so validateRecallInputs() has to have
 * returned nullopt before its dates can be relied on.
 */
#include "RecallReportInputs.h"

namespace recall::reports {

std::optional<RecallInputProblem> validateRecallInputs(const RecallWindowInputs &in)
{
    if (!in.dataInicial.isValid())
        return RecallInputProblem{QStringLiteral("ATENÇÃO! É necessário informar a Data inicial. Por favor verifique."),
                                  RecallInputField::DataInicial};
    if (!in.dataFinal.isValid())
        return RecallInputProblem{QStringLiteral("ATENÇÃO! É necessário informar a Data final. Por favor verifique."),
                                  RecallInputField::DataFinal};
    // Relies on both dates having passed the checks above. Equal dates pass, so a range from 10
    // March to 10 March covers one day.
    if (in.dataFinal < in.dataInicial)
        return RecallInputProblem{
            QStringLiteral("ATENÇÃO! A Data Inicial deverá ser menor ou igual a Data Final. Por favor verifique."),
            RecallInputField::DataInicial};
    if (!in.dataBase.isValid())
        return RecallInputProblem{
            QStringLiteral("ATENÇÃO! É necessário informar a Data Base Produção. Por favor verifique."),
            RecallInputField::DataBase};
    return std::nullopt;
}

RecallParameters recallParametersFrom(const RecallWindowInputs &in)
{
    RecallParameters p;
    p.codigoEmpresa = double(in.empresa);
    p.dataBase = in.dataBase;
    p.dataInicial = in.dataInicial;
    p.dataFinal = in.dataFinal;
    p.quebraSequenciaAbate = in.agrupamento;
    p.numeroLote = in.lote;
    p.sequenciaAbate = in.sequencia;
    return p;
}

RecallHeaderTexts recallHeaderTextsFrom(const RecallWindowInputs &in)
{
    const QString dash = QStringLiteral(" - ");
    // Company 1 listed as "( 01) NAME" gives "1 - ( 01) NAME".
    return {QString::number(in.empresa) + dash + in.empresaText, in.loteText + dash + in.loteLabel,
            in.sequenciaText + dash + in.sequenciaLabel};
}

} // namespace recall::reports
