SELECT f.data_abate AS "DATA_ABATE",
       f.id_especie_gado AS "ID_ESPECIE_GADO",
       f.descricao_especie AS "DESCRICAO_ESPECIE",
       f.peso_abate AS "PESO_ABATE",
       f.qtde_abate AS "QTDE_ABATE",
       f.qtde_cabecas AS "QTDE_CABECAS",
       f.peso_producao AS "PESO_PRODUCAO",
       f.qtde_producao AS "QTDE_PRODUCAO",
       f.qtde_expedido AS "QTDE_EXPEDIDO",
       f.peso_expedido AS "PESO_EXPEDIDO",
       f.peso_desossa AS "PESO_DESOSSA",
       f.qtde_desossa AS "QTDE_DESOSSA",
       f.peso_quebra AS "PESO_QUEBRA",
       (CASE WHEN (COALESCE(f.qtde_abate_quarteado, 0) - COALESCE(f.qtde_desossa, 0) - COALESCE(f.qtde_expedido, 0)) < 0 THEN -floor(0.5 - (COALESCE(f.qtde_abate_quarteado, 0) - COALESCE(f.qtde_desossa, 0) - COALESCE(f.qtde_expedido, 0)) * CAST(1000000 AS double precision)) ELSE floor((COALESCE(f.qtde_abate_quarteado, 0) - COALESCE(f.qtde_desossa, 0) - COALESCE(f.qtde_expedido, 0)) * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS "SALDO_QTDE_QUARTOS",
       (CASE WHEN (COALESCE(f.peso_abate_quarteado, 0) - COALESCE(f.peso_desossa, 0) - COALESCE(f.peso_expedido, 0) + COALESCE(f.peso_quebra, 0)) < 0 THEN -floor(0.5 - (COALESCE(f.peso_abate_quarteado, 0) - COALESCE(f.peso_desossa, 0) - COALESCE(f.peso_expedido, 0) + COALESCE(f.peso_quebra, 0)) * CAST(1000000 AS double precision)) ELSE floor((COALESCE(f.peso_abate_quarteado, 0) - COALESCE(f.peso_desossa, 0) - COALESCE(f.peso_expedido, 0) + COALESCE(f.peso_quebra, 0)) * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS "SALDO_PESO_QUARTOS",
       CAST(:data_base AS timestamp) AS "P_DATA_BASE",
       CAST(:data_inicial AS timestamp) AS "P_DATA_INICIAL",
       CAST(:data_final AS timestamp) AS "P_DATA_FINAL",
       trim(session_user) AS "USUARIO",
       f.peso_abate_quarteado AS "PESO_ABATE_QUARTEADO",
       f.qtde_abate_quarteado AS "QTDE_ABATE_QUARTEADO",
       CASE WHEN f.peso_abate_quarteado = 0 THEN CASE WHEN f.numero_lote IS NOT NULL THEN MAX(f.peso_abate_quarteado) OVER (PARTITION BY f.data_abate, f.numero_lote, f.sequencia_abate, f.id_especie_gado) END ELSE f.peso_abate_quarteado END AS "DESC_PESO_ABATE_QUARTEADO",
       to_char(f.data_abate, 'DDMMYYYY') || 'ØØØØ' AS "SIF",
       f.codigo_empresa AS "CODIGO_EMPRESA",
       f.quantidade_nao_quarteado AS "QUANTIDADE_NAO_QUARTEADO",
       f.peso_nao_quarteado AS "PESO_NAO_QUARTEADO",
       f.numero_lote AS "NUMERO_LOTE",
       f.numero_lote AS "DESCRICAO_LOTE",
       f.sequencia_abate AS "SEQUENCIA_ABATE",
       (CASE WHEN (f.peso_abate - f.peso_abate_quarteado) < 0 THEN -floor(0.5 - (f.peso_abate - f.peso_abate_quarteado) * CAST(1000000 AS double precision)) ELSE floor((f.peso_abate - f.peso_abate_quarteado) * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS "SALDO_PESO_ABATE",
       (CASE WHEN (f.qtde_abate - f.qtde_abate_quarteado) < 0 THEN -floor(0.5 - (f.qtde_abate - f.qtde_abate_quarteado) * CAST(1000000 AS double precision)) ELSE floor((f.qtde_abate - f.qtde_abate_quarteado) * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS "SALDO_QTDE_ABATE",
       (CASE WHEN (f.peso_abate - f.peso_producao) < 0 THEN -floor(0.5 - (f.peso_abate - f.peso_producao) * CAST(1000000 AS double precision)) ELSE floor((f.peso_abate - f.peso_producao) * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS "SALDO_PESO_ABATE_GERAL",
       (CASE WHEN (f.qtde_abate - f.qtde_producao) < 0 THEN -floor(0.5 - (f.qtde_abate - f.qtde_producao) * CAST(1000000 AS double precision)) ELSE floor((f.qtde_abate - f.qtde_producao) * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS "SALDO_QTDE_ABATE_GERAL",
       f.peso_producao AS "CORTE_PESO_ABATE",
       f.qtde_producao AS "CORTE_QTDE_ABATE"
FROM (
SELECT s.data_abate, s.numero_lote, s.sequencia_abate, s.id_especie_gado,
       s.descricao_especie, s.codigo_empresa,
       (CASE WHEN s.peso_abate < 0 THEN -floor(0.5 - s.peso_abate * CAST(1000000 AS double precision)) ELSE floor(s.peso_abate * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_abate,
       (CASE WHEN s.qtde_abate < 0 THEN -floor(0.5 - s.qtde_abate * CAST(1000000 AS double precision)) ELSE floor(s.qtde_abate * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS qtde_abate,
       (CASE WHEN s.qtde_cabecas < 0 THEN -floor(0.5 - s.qtde_cabecas * CAST(1000000 AS double precision)) ELSE floor(s.qtde_cabecas * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS qtde_cabecas,
       (CASE WHEN s.peso_producao < 0 THEN -floor(0.5 - s.peso_producao * CAST(1000000 AS double precision)) ELSE floor(s.peso_producao * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_producao,
       (CASE WHEN s.qtde_producao < 0 THEN -floor(0.5 - s.qtde_producao * CAST(1000000 AS double precision)) ELSE floor(s.qtde_producao * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS qtde_producao,
       (CASE WHEN s.qtde_expedido < 0 THEN -floor(0.5 - s.qtde_expedido * CAST(1000000 AS double precision)) ELSE floor(s.qtde_expedido * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS qtde_expedido,
       (CASE WHEN s.peso_expedido < 0 THEN -floor(0.5 - s.peso_expedido * CAST(1000000 AS double precision)) ELSE floor(s.peso_expedido * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_expedido,
       (CASE WHEN s.peso_desossa < 0 THEN -floor(0.5 - s.peso_desossa * CAST(1000000 AS double precision)) ELSE floor(s.peso_desossa * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_desossa,
       (CASE WHEN s.qtde_desossa < 0 THEN -floor(0.5 - s.qtde_desossa * CAST(1000000 AS double precision)) ELSE floor(s.qtde_desossa * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS qtde_desossa,
       (CASE WHEN s.peso_quebra < 0 THEN -floor(0.5 - s.peso_quebra * CAST(1000000 AS double precision)) ELSE floor(s.peso_quebra * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_quebra,
       (CASE WHEN s.peso_abate_quarteado < 0 THEN -floor(0.5 - s.peso_abate_quarteado * CAST(1000000 AS double precision)) ELSE floor(s.peso_abate_quarteado * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_abate_quarteado,
       (CASE WHEN s.qtde_abate_quarteado < 0 THEN -floor(0.5 - s.qtde_abate_quarteado * CAST(1000000 AS double precision)) ELSE floor(s.qtde_abate_quarteado * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS qtde_abate_quarteado,
       (CASE WHEN s.quantidade_nao_quarteado < 0 THEN -floor(0.5 - s.quantidade_nao_quarteado * CAST(1000000 AS double precision)) ELSE floor(s.quantidade_nao_quarteado * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS quantidade_nao_quarteado,
       (CASE WHEN s.peso_nao_quarteado < 0 THEN -floor(0.5 - s.peso_nao_quarteado * CAST(1000000 AS double precision)) ELSE floor(s.peso_nao_quarteado * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision)) AS peso_nao_quarteado
FROM (
SELECT t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa,
       SUM(t.peso_abate) AS peso_abate,
       SUM(t.qtde_abate) AS qtde_abate,
       SUM(t.qtde_cabecas) AS qtde_cabecas,
       SUM(t.peso_producao) AS peso_producao,
       SUM(t.qtde_producao) AS qtde_producao,
       SUM(t.qtde_expedido) AS qtde_expedido,
       SUM(t.peso_expedido) AS peso_expedido,
       SUM(t.peso_desossa) AS peso_desossa,
       SUM(t.qtde_desossa) AS qtde_desossa,
       SUM(t.peso_quebra) AS peso_quebra,
       SUM(t.peso_abate_quarteado) AS peso_abate_quarteado,
       SUM(t.qtde_abate_quarteado) AS qtde_abate_quarteado,
       SUM(t.quantidade_nao_quarteado) AS quantidade_nao_quarteado,
       SUM(t.peso_nao_quarteado) AS peso_nao_quarteado
FROM (
WITH pesados AS MATERIALIZED (
SELECT r.id_registro_abate, r.id_carcaca_pesagem, r.data_abate, CASE WHEN CAST(:quebrasequenciaabate AS integer) = 1 THEN r.sequencia_abate END AS sequencia_abate,
       r.motivo_desclassificacao, c.peso1, c.peso2, lo.numero_lote,
       e.id_especie_gado, e.descricao AS descricao_especie, l.codigo_empresa,
       CASE WHEN (CAST(:codigo_empresa AS double precision) = 0 AND o.codigo_empresa IS NOT NULL OR o.codigo_empresa = CAST(:codigo_empresa AS double precision)) THEN 1 ELSE 0 END AS empresa_ordem,
       CASE WHEN (CAST(:codigo_empresa AS double precision) = 0 AND r.codigo_empresa = o.codigo_empresa OR CAST(:codigo_empresa AS double precision) <> 0 AND r.codigo_empresa = CAST(:codigo_empresa AS double precision)) THEN 1 ELSE 0 END AS empresa_registro,
       CASE WHEN e.pesagem = 'U' AND COALESCE(e.etiqueta_quarteio, 'X') = 'U'
            THEN 1 ELSE 0 END AS pesagem_unica,
       CASE WHEN (CAST(:codigo_empresa AS double precision) = 0 AND o.codigo_empresa IS NOT NULL OR o.codigo_empresa = CAST(:codigo_empresa AS double precision)) THEN (SELECT COALESCE(MAX(CASE WHEN q.banda = 1 THEN 1 ELSE 0 END), 0)
                           + COALESCE(MAX(CASE WHEN q.banda = 2 THEN 2 ELSE 0 END), 0)
                         FROM tulmo_pcp.quarteio q
                         WHERE q.id_registro_abate = r.id_registro_abate
                           AND q.data_movimentacao <= date_trunc('day', CAST(:data_base AS timestamp))) ELSE 0 END AS bandas_quarteadas
FROM tulmo_pec.registro_abate r
CROSS JOIN LATERAL (SELECT * FROM tulmo_pec.carcaca_pesagem x WHERE x.id_carcaca_pesagem = r.id_carcaca_pesagem OFFSET 0) c
JOIN tulmo_pec.lote_abate lo ON lo.id_lote_abate = c.id_lote_abate
JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao
JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = c.id_especie_gado
WHERE r.data_abate >= CAST(:data_inicial AS timestamp) AND r.data_abate <= CAST(:data_final AS timestamp)
  AND (CAST(:numero_lote AS double precision) = 0 AND lo.id_lote_abate IS NOT NULL OR lo.id_lote_abate = CAST(:numero_lote AS double precision))
  AND (CAST(:sequencia_abate AS double precision) = 0 AND r.sequencia_abate IS NOT NULL OR r.sequencia_abate = CAST(:sequencia_abate AS double precision))
  AND ((CAST(:codigo_empresa AS double precision) = 0 AND o.codigo_empresa IS NOT NULL OR o.codigo_empresa = CAST(:codigo_empresa AS double precision)) OR (CAST(:codigo_empresa AS double precision) = 0 AND r.codigo_empresa = o.codigo_empresa OR CAST(:codigo_empresa AS double precision) <> 0 AND r.codigo_empresa = CAST(:codigo_empresa AS double precision)))
),
quarteados AS MATERIALIZED (
SELECT w.id_registro_abate, w.data_abate, w.numero_lote, w.sequencia_abate,
       w.id_especie_gado, w.descricao_especie, w.codigo_empresa,
       w.empresa_ordem, w.empresa_registro, q.sequencial_produto, q.data_movimentacao,
       v.id_lote_entrada, v.id_item_pedido_lote, v.peso AS peso_lote,
       v.quantidade AS quantidade_lote, v.expedido
FROM pesados w
CROSS JOIN LATERAL (SELECT * FROM tulmo_pcp.quarteio x WHERE x.id_registro_abate = w.id_registro_abate OFFSET 0) q
JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = q.id_lote_entrada
JOIN tulmo_ven.produto pr ON pr.sequencial_produto = q.sequencial_produto
WHERE q.id_carcaca_pesagem = w.id_carcaca_pesagem AND q.data_estorno IS NULL
  AND pr.tipo_classificacao = 'CCO'
)
-- shipped entry lots
SELECT t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa,
       0 AS peso_abate,
       0 AS qtde_abate,
       0 AS qtde_cabecas,
       SUM(t.peso_producao) AS peso_producao,
       SUM(t.qtde_producao) AS qtde_producao,
       SUM(t.qtde_expedido) AS qtde_expedido,
       SUM(t.peso_expedido) AS peso_expedido,
       0 AS peso_desossa,
       0 AS qtde_desossa,
       SUM(t.peso_quebra) AS peso_quebra,
       0 AS peso_abate_quarteado,
       0 AS qtde_abate_quarteado,
       0 AS quantidade_nao_quarteado,
       0 AS peso_nao_quarteado
FROM (
SELECT x.data_abate, x.numero_lote, x.sequencia_abate, x.id_especie_gado,
       x.descricao_especie, x.codigo_empresa,
       COALESCE(x.peso_lote, 0) AS peso_producao,
       COALESCE(x.quantidade_lote, 0) AS qtde_producao,
       CASE WHEN COALESCE(x.expedido, 0) = 1 THEN x.quantidade_lote ELSE 0 END AS qtde_expedido,
       ipl.peso AS peso_expedido,
       ipl.peso - x.peso_lote AS peso_quebra
FROM quarteados x
JOIN tulmo_ven.item_pedido_lote ipl ON ipl.id_item_pedido_lote = x.id_item_pedido_lote
WHERE x.empresa_ordem = 1 AND x.data_movimentacao <= (date_trunc('day', CAST(:data_base AS timestamp)) + interval '86391 seconds')
) t
GROUP BY t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa
UNION ALL
-- unweighed heads
SELECT t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa,
       0 AS peso_abate,
       0 AS qtde_abate,
       SUM(t.qtde_cabecas) AS qtde_cabecas,
       0 AS peso_producao,
       0 AS qtde_producao,
       0 AS qtde_expedido,
       0 AS peso_expedido,
       0 AS peso_desossa,
       0 AS qtde_desossa,
       0 AS peso_quebra,
       0 AS peso_abate_quarteado,
       0 AS qtde_abate_quarteado,
       0 AS quantidade_nao_quarteado,
       0 AS peso_nao_quarteado
FROM (
SELECT r.data_abate, lo.numero_lote, CASE WHEN CAST(:quebrasequenciaabate AS integer) = 1 THEN r.sequencia_abate END AS sequencia_abate, e.id_especie_gado,
       e.descricao AS descricao_especie, l.codigo_empresa,
       1 AS qtde_cabecas
FROM tulmo_pec.registro_abate r
JOIN tulmo_pec.lote_abate lo ON lo.id_lote_abate = r.id_lote_abate
JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado
  AND o.codigo_empresa = r.codigo_empresa
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao
JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = r.id_especie
WHERE r.data_abate >= CAST(:data_inicial AS timestamp) AND r.data_abate <= CAST(:data_final AS timestamp)
  AND +r.id_carcaca_pesagem IS NULL
  AND (CAST(:codigo_empresa AS double precision) = 0 AND o.codigo_empresa IS NOT NULL OR o.codigo_empresa = CAST(:codigo_empresa AS double precision))
  AND (CAST(:numero_lote AS double precision) = 0 AND lo.id_lote_abate IS NOT NULL OR lo.id_lote_abate = CAST(:numero_lote AS double precision))
  AND (CAST(:sequencia_abate AS double precision) = 0 AND r.sequencia_abate IS NOT NULL OR r.sequencia_abate = CAST(:sequencia_abate AS double precision))
) t
GROUP BY t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa
UNION ALL
-- deboned entry lots
SELECT t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa,
       0 AS peso_abate,
       0 AS qtde_abate,
       0 AS qtde_cabecas,
       SUM(t.peso_producao) AS peso_producao,
       SUM(t.qtde_producao) AS qtde_producao,
       0 AS qtde_expedido,
       0 AS peso_expedido,
       SUM(t.peso_desossa) AS peso_desossa,
       SUM(t.qtde_desossa) AS qtde_desossa,
       SUM(t.peso_quebra) AS peso_quebra,
       0 AS peso_abate_quarteado,
       0 AS qtde_abate_quarteado,
       0 AS quantidade_nao_quarteado,
       0 AS peso_nao_quarteado
FROM (
SELECT x.data_abate, x.numero_lote, x.sequencia_abate, x.id_especie_gado,
       x.descricao_especie, x.codigo_empresa,
       SUM(COALESCE(x.peso_lote, 0)) AS peso_producao,
       SUM(COALESCE(x.quantidade_lote, 0)) AS qtde_producao,
       SUM(pd.peso) AS peso_desossa,
       1 AS qtde_desossa,
       CASE WHEN SUM(pd.peso) > 0 THEN SUM(pd.peso) - x.peso_lote ELSE 0 END AS peso_quebra
FROM quarteados x
JOIN tulmo_pec.pesagem_desossa pd ON pd.id_lote_entrada = x.id_lote_entrada
WHERE x.empresa_registro = 1 AND pd.data_movimento <= (date_trunc('day', CAST(:data_base AS timestamp)) + interval '86391 seconds')
GROUP BY x.id_registro_abate, x.id_lote_entrada, x.sequencial_produto, x.peso_lote,
       x.data_abate, x.numero_lote, x.sequencia_abate, x.id_especie_gado,
       x.descricao_especie, x.codigo_empresa
) t
GROUP BY t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa
UNION ALL
-- weighed carcasses
SELECT t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa,
       SUM(t.peso_abate) AS peso_abate,
       SUM(t.qtde_abate) AS qtde_abate,
       SUM(t.qtde_cabecas) AS qtde_cabecas,
       0 AS peso_producao,
       0 AS qtde_producao,
       0 AS qtde_expedido,
       0 AS peso_expedido,
       0 AS peso_desossa,
       0 AS qtde_desossa,
       0 AS peso_quebra,
       0 AS peso_abate_quarteado,
       0 AS qtde_abate_quarteado,
       0 AS quantidade_nao_quarteado,
       0 AS peso_nao_quarteado
FROM (
SELECT v.data_abate, v.numero_lote, CASE WHEN CAST(:quebrasequenciaabate AS integer) = 1 THEN r.sequencia_abate END AS sequencia_abate, e.id_especie_gado,
       e.descricao AS descricao_especie, l.codigo_empresa,
       v.peso AS peso_abate,
       v.quantidade AS qtde_abate,
       CASE WHEN e.pesagem IS NOT NULL AND e.pesagem <> 'U' THEN v.quantidade / 2 ELSE v.quantidade END AS qtde_cabecas
FROM tulmo.v_posicao_etiqueta v
CROSS JOIN LATERAL (SELECT * FROM tulmo_pec.registro_abate x WHERE x.id_carcaca_pesagem = v.id OFFSET 0) r
JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = v.id_especie_gado
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = v.id_linha_producao
WHERE v.tipo = 'G' AND v.operacao = 'E'
  AND v.data_abate >= CAST(:data_inicial AS timestamp) AND v.data_abate <= CAST(:data_final AS timestamp)
  AND (CAST(:codigo_empresa AS double precision) = 0 AND r.codigo_empresa IS NOT NULL OR r.codigo_empresa = CAST(:codigo_empresa AS double precision))
  AND (CAST(:numero_lote AS double precision) = 0 AND v.id_lote_abate IS NOT NULL OR v.id_lote_abate = CAST(:numero_lote AS double precision))
  AND (CAST(:sequencia_abate AS double precision) = 0 AND r.sequencia_abate IS NOT NULL OR r.sequencia_abate = CAST(:sequencia_abate AS double precision))
) t
GROUP BY t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa
UNION ALL
-- carcass halves
SELECT t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa,
       0 AS peso_abate,
       0 AS qtde_abate,
       0 AS qtde_cabecas,
       0 AS peso_producao,
       0 AS qtde_producao,
       0 AS qtde_expedido,
       0 AS peso_expedido,
       0 AS peso_desossa,
       0 AS qtde_desossa,
       0 AS peso_quebra,
       SUM(t.peso_abate_quarteado) AS peso_abate_quarteado,
       SUM(t.qtde_abate_quarteado) AS qtde_abate_quarteado,
       SUM(t.quantidade_nao_quarteado) AS quantidade_nao_quarteado,
       SUM(t.peso_nao_quarteado) AS peso_nao_quarteado
FROM (
SELECT h.data_abate, h.numero_lote, h.sequencia_abate, h.id_especie_gado,
       h.descricao_especie, h.codigo_empresa,
       CASE WHEN (CASE WHEN h.inclui1 = 1 THEN CASE WHEN h.quarteada1 = 1 THEN h.peso1 ELSE 0 END END) IS NULL AND (CASE WHEN h.inclui2 = 1 THEN CASE WHEN h.quarteada2 = 1 THEN h.peso2 ELSE 0 END END) IS NULL THEN NULL ELSE COALESCE(CASE WHEN h.inclui1 = 1 THEN CASE WHEN h.quarteada1 = 1 THEN h.peso1 ELSE 0 END END, 0) + COALESCE(CASE WHEN h.inclui2 = 1 THEN CASE WHEN h.quarteada2 = 1 THEN h.peso2 ELSE 0 END END, 0) END AS peso_abate_quarteado,
       h.inclui1 * h.quarteada1 + h.inclui2 * h.quarteada2 AS qtde_abate_quarteado,
       h.inclui1 * (1 - h.quarteada1) + h.inclui2 * (1 - h.quarteada2) AS quantidade_nao_quarteado,
       CASE WHEN (CASE WHEN h.inclui1 = 1 THEN CASE WHEN h.quarteada1 = 1 THEN 0 ELSE h.peso1 END END) IS NULL AND (CASE WHEN h.inclui2 = 1 THEN CASE WHEN h.quarteada2 = 1 THEN 0 ELSE h.peso2 END END) IS NULL THEN NULL ELSE COALESCE(CASE WHEN h.inclui1 = 1 THEN CASE WHEN h.quarteada1 = 1 THEN 0 ELSE h.peso1 END END, 0) + COALESCE(CASE WHEN h.inclui2 = 1 THEN CASE WHEN h.quarteada2 = 1 THEN 0 ELSE h.peso2 END END, 0) END AS peso_nao_quarteado
FROM (
SELECT w.data_abate, w.numero_lote, w.sequencia_abate, w.id_especie_gado,
       w.descricao_especie, w.codigo_empresa,
       w.peso1, w.peso2,
       CASE WHEN w.bandas_quarteadas IN (1, 3) THEN 1 ELSE 0 END AS quarteada1,
       CASE WHEN w.bandas_quarteadas IN (2, 3) THEN 1 ELSE 0 END AS quarteada2,
       CASE WHEN w.bandas_quarteadas IN (1, 3) OR COALESCE(w.motivo_desclassificacao, 'A') <> 'GX' THEN 1 ELSE 0 END AS inclui1,
       CASE WHEN w.pesagem_unica = 0 AND (w.bandas_quarteadas IN (2, 3) OR COALESCE(w.motivo_desclassificacao, 'A') <> 'GX') THEN 1 ELSE 0 END AS inclui2
FROM pesados w
WHERE w.empresa_ordem = 1
) h
WHERE h.inclui1 = 1 OR h.inclui2 = 1
) t
GROUP BY t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa
) t
GROUP BY t.data_abate, t.numero_lote, t.sequencia_abate, t.id_especie_gado,
       t.descricao_especie, t.codigo_empresa
) s
) f
ORDER BY f.codigo_empresa NULLS LAST, f.data_abate NULLS LAST, f.numero_lote NULLS LAST, f.sequencia_abate NULLS LAST, f.id_especie_gado NULLS LAST
