#pragma once

#include "DeDadosParaJSON.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace recall::apimap {

// Ordered list of mappings keyed by dataset column name. Keys compare
// exactly (case included), duplicates are kept, and lookups return the
// first entry added under a key. The key is fixed when the entry is added.
class MappingList {
public:
    struct Item {
        QString key;
        std::unique_ptr<TDeDadosParaJSON> entry;
    };
    using const_iterator = std::vector<Item>::const_iterator;

    MappingList() = default;
    ~MappingList();
    Q_DISABLE_COPY_MOVE(MappingList)

    // Appends a new entry under its column name and returns it.
    TDeDadosParaJSON &add(const QString &nomeColunaDataSet, const QString &nomeColunaAPI, TJSONTipoCampo tipo);

    qsizetype count() const { return qsizetype(m_items.size()); }
    const QString &keyAt(qsizetype i) const { return m_items.at(size_t(i)).key; }
    const TDeDadosParaJSON &at(qsizetype i) const { return *m_items.at(size_t(i)).entry; }

    // Position of the first entry with this key, or -1.
    qsizetype indexOf(QStringView key) const;
    // First entry with this key, or nullptr; there is no default entry.
    const TDeDadosParaJSON *find(QStringView key) const;

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Frees the entries one by one in list order, then empties the list.
    void clear();

private:
    std::vector<Item> m_items;
};

// The registry. Null before buildRegistry() and after freeRegistry();
// in between the lists are read-only.
extern const MappingList *MapeamentoEscalaAbate;
extern const MappingList *MapeamentoNotaFiscalProdutor;
extern const MappingList *MapeamentoCarcaca;
extern const MappingList *MapeamentoPesagemLote;
extern const MappingList *MapeamentoPesagem;
extern const MappingList *MapeamentoCarcacaLote;
extern const MappingList *MapeamentoFaixaSequencial;
extern const MappingList *MapeamentoLado;

// Called by the module's load-time start-up. Builds all eight lists or none
// (on failure nothing is published and the exception propagates). A second
// call while built does nothing.
void buildRegistry();

// Called at unload. Frees every list that exists, entries first in list
// order, and leaves each list variable null. Safe to call repeatedly.
void freeRegistry();

} // namespace recall::apimap
