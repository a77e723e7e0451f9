#pragma once
// Writing the demonstration plant's rows: the master data, and each planned
// company-day with its entry lots, order items, deboning and labels.
#include "DemoDayPlan_p.h"
#include "DemoTableWriter_p.h"

namespace recall::tools::demo {

class PlantWriter {
public:
    PlantWriter(QSqlDatabase &db, Rng &rng);

    // Companies with their logos and lines, species and products.
    void writeReference(int companies);
    // The rows of one planned company-day; `suppliers` name its orders.
    void writePlan(const CompanyDay &plan, const std::vector<std::vector<Supplier>> &suppliers);
    void flushAll();
    qint64 rowsWritten();
    qint64 slaughterRecords() const { return m_registro.written(); }

private:
    std::vector<TableWriter *> writers();
    qint64 writeEntryLot(double peso, Fate fate, Stamp quartered, const QString &slaughterDay, const HeadPlan &h,
                         const LotPlan &lot, qint64 lotId, int numero);

    struct Ids {
        qint64 ordem = 0, lote = 0, carcaca = 0, registro = 0, quarteio = 0, loteEntrada = 0, item = 0, desossa = 0,
               posicao = 0;
    };

    Rng &m_rng;
    Ids m_ids;
    bool m_otherLabelPending = true; // label positions of other types / operations
    TableWriter m_empresa, m_linha, m_especie, m_produto, m_ordem, m_lote, m_carcaca, m_registro, m_quarteio,
        m_loteEntrada, m_item, m_desossa, m_posicao;
};

} // namespace recall::tools::demo
