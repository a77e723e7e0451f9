-- The slaughter records of the date range, read once in date
-- order through the date index: each record with its carcass (when weighed),
-- lot, order and line, then one row per quartering of the record and, for a
-- quartering that makes production, its entry lot, sales-order lot item and
-- deboning weighings up to the end of the base day. The program sums the
-- rows per report key; the rows of one record come one after another.
--
-- The two cut-offs of the base day come bound, computed once, not per row.
--
-- The lot and sequence filters are the same for every kind of record and are
-- applied here; the company filter differs by kind, so only records that can
-- pass one of its tests come out.
SELECT r.id_registro_abate,
       r.data_abate,
       r.sequencia_abate,
       r.codigo_empresa AS empresa_registro,
       CASE WHEN r.motivo_desclassificacao = 'GX' THEN 1 ELSE 0 END AS gx,
       CASE WHEN r.id_carcaca_pesagem IS NULL THEN 0 ELSE 1 END AS pesado,
       c.peso1,
       c.peso2,
       CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_especie ELSE c.id_especie_gado END AS id_especie_gado,
       lo.numero_lote,
       o.codigo_empresa AS empresa_ordem,
       l.codigo_empresa,
       q.id_quarteio,
       -- The band, when quartered by the base day midnight.
       CASE WHEN q.data_movimentacao <= :inicio_dia_base THEN q.banda END AS banda_quarteada,
       -- Quartered by the base day end: its midnight plus 0.9999 day in whole seconds.
       CASE WHEN q.data_movimentacao <= :fim_dia_base THEN 1 ELSE 0 END AS quarteado_ate_fim,
       v.id_lote_entrada,
       q.sequencial_produto,
       v.peso AS peso_lote,
       v.quantidade AS quantidade_lote,
       v.expedido,
       ipl.id_item_pedido_lote,
       ipl.peso AS peso_item,
       pd.id_pesagem_desossa,
       pd.peso AS peso_desossa
FROM tulmo_pec.registro_abate r
LEFT JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
-- A weighed record belongs to its carcass lot, an unweighed one to its own.
JOIN tulmo_pec.lote_abate lo
  ON lo.id_lote_abate = CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_lote_abate ELSE c.id_lote_abate END
JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao
LEFT JOIN tulmo_pcp.quarteio q ON q.id_registro_abate = r.id_registro_abate
-- Production: a quartering of the record own carcass, not reversed, into a
-- product classified CCO, with its entry lot.
LEFT JOIN tulmo_ven.produto pr
  ON pr.sequencial_produto = q.sequencial_produto AND pr.tipo_classificacao = 'CCO'
 AND q.id_carcaca_pesagem = r.id_carcaca_pesagem AND q.data_estorno IS NULL
LEFT JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = q.id_lote_entrada AND pr.sequencial_produto IS NOT NULL
LEFT JOIN tulmo_ven.item_pedido_lote ipl ON ipl.id_item_pedido_lote = v.id_item_pedido_lote
LEFT JOIN tulmo_pec.pesagem_desossa pd
  ON pd.id_lote_entrada = v.id_lote_entrada AND pd.data_movimento <= :fim_dia_base
WHERE r.data_abate >= :data_inicial AND r.data_abate <= :data_final
  -- A part of a range read in parts stops short of the next part first midnight.
  AND (:fim_incluido = 1 OR r.data_abate < :data_final)
  AND (:codigo_empresa = 0 OR o.codigo_empresa = :codigo_empresa OR r.codigo_empresa = :codigo_empresa)
  AND (:numero_lote = 0 OR lo.id_lote_abate = :numero_lote)
  AND (:sequencia_abate = 0 AND r.sequencia_abate IS NOT NULL OR r.sequencia_abate = :sequencia_abate)
-- The date index holds its rows in this order: no sort.
ORDER BY r.data_abate, r.id_registro_abate
