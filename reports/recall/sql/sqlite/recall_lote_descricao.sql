-- A slaughter lot as the lot lookup describes it, supplier and farm.
SELECT nome_pecuarista_lote(:lote) || ' - ' || propriedade_rural_lote(:lote)
