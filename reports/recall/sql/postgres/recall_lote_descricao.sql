-- A slaughter lot as the lot lookup describes it, supplier and farm.
SELECT tulmo_pec.nome_pecuarista_lote(CAST(:lote AS bigint)) || ' - '
       || tulmo_pec.propriedade_rural_lote(CAST(:lote AS bigint))
