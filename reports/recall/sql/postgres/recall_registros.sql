-- The slaughter records of the date range, read once in date
-- order through the date index: each record with its carcass (when weighed),
-- lot, order and line, then one row per quartering of the record and, for a
-- quartering that makes production, its entry lot, sales-order lot item and
-- deboning weighings up to the end of the base day. The program sums the
-- rows per report key; the rows of one record come one after another.
--
-- The lot and sequence filters are the same for every kind of record and are
-- applied here; the company filter differs by kind, so only records that can
-- pass one of its tests come out.
--
-- The big tables are looked up laterally and kept from being flattened
-- (OFFSET 0): every row of the range probes an index, so a short range never
-- reads the whole history.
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
       CASE WHEN q.data_movimentacao <= date_trunc('day', CAST(:data_base AS timestamp)) THEN q.banda END
           AS banda_quarteada,
       -- Quartered by the base day end: its midnight plus 0.9999 day in whole seconds.
       CASE WHEN q.data_movimentacao <= date_trunc('day', CAST(:data_base AS timestamp)) + interval '86391 seconds'
            THEN 1 ELSE 0 END AS quarteado_ate_fim,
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
LEFT JOIN LATERAL (SELECT * FROM tulmo_pec.carcaca_pesagem x
                   WHERE x.id_carcaca_pesagem = r.id_carcaca_pesagem OFFSET 0) c ON true
-- A weighed record belongs to its carcass lot, an unweighed one to its own.
CROSS JOIN LATERAL (SELECT * FROM tulmo_pec.lote_abate x
                    WHERE x.id_lote_abate = CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_lote_abate
                                                 ELSE c.id_lote_abate END OFFSET 0) lo
CROSS JOIN LATERAL (SELECT * FROM tulmo_pec.ordem_compra_gado x
                    WHERE x.id_ordem_compra_gado = lo.id_ordem_compra_gado OFFSET 0) o
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao
LEFT JOIN LATERAL (SELECT * FROM tulmo_pcp.quarteio x
                   WHERE x.id_registro_abate = r.id_registro_abate OFFSET 0) q ON true
-- Production: a quartering of the record own carcass, not reversed, into a
-- product classified CCO, with its entry lot.
LEFT JOIN tulmo_ven.produto pr
  ON pr.sequencial_produto = q.sequencial_produto AND pr.tipo_classificacao = 'CCO'
 AND q.id_carcaca_pesagem = r.id_carcaca_pesagem AND q.data_estorno IS NULL
LEFT JOIN LATERAL (SELECT * FROM tulmo_pcp.lote_entrada x
                   WHERE x.id_lote_entrada = q.id_lote_entrada AND pr.sequencial_produto IS NOT NULL
                   OFFSET 0) v ON true
LEFT JOIN LATERAL (SELECT * FROM tulmo_ven.item_pedido_lote x
                   WHERE x.id_item_pedido_lote = v.id_item_pedido_lote OFFSET 0) ipl ON true
LEFT JOIN LATERAL (SELECT * FROM tulmo_pec.pesagem_desossa x
                   WHERE x.id_lote_entrada = v.id_lote_entrada
                     AND x.data_movimento <= date_trunc('day', CAST(:data_base AS timestamp))
                                             + interval '86391 seconds'
                   OFFSET 0) pd ON true
WHERE r.data_abate >= CAST(:data_inicial AS timestamp) AND r.data_abate <= CAST(:data_final AS timestamp)
  -- A part of a range read in parts stops short of the next part first midnight.
  AND (CAST(:fim_incluido AS integer) = 1 OR r.data_abate < CAST(:data_final AS timestamp))
  AND (CAST(:codigo_empresa AS double precision) = 0
       OR o.codigo_empresa = CAST(:codigo_empresa AS double precision)
       OR r.codigo_empresa = CAST(:codigo_empresa AS double precision))
  AND (CAST(:numero_lote AS double precision) = 0 OR lo.id_lote_abate = CAST(:numero_lote AS double precision))
  AND (CAST(:sequencia_abate AS double precision) = 0 AND r.sequencia_abate IS NOT NULL
       OR r.sequencia_abate = CAST(:sequencia_abate AS double precision))
-- Sorted a day at a time: the date index already delivers the days in order.
ORDER BY r.data_abate, r.id_registro_abate
