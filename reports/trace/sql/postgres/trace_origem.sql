-- One lot, one step back: its purchase order, supplier, farm and line (the
-- line's code and name).
SELECT lo.id_lote_abate,
       lo.numero_lote,
       o.id_ordem_compra_gado,
       o.codigo_empresa AS empresa_ordem,
       o.nome_pecuarista,
       o.propriedade_rural,
       l.id_linha_producao,
       l.codigo_empresa,
       l.descricao AS descricao_linha
FROM tulmo_pec.lote_abate lo
LEFT JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado
LEFT JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao
WHERE lo.id_lote_abate = CAST(:lote AS bigint)
