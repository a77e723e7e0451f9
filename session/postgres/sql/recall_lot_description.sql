-- Supplier and farm of slaughter lot :l; no row for an unknown lot.
SELECT tulmo_pec.nome_pecuarista_lote(id_lote_abate) || ' - ' || tulmo_pec.propriedade_rural_lote(id_lote_abate) FROM tulmo_pec.lote_abate WHERE id_lote_abate = CAST(:l AS double precision)
