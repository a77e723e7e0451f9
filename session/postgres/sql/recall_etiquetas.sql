-- The weighed carcasses of the date range: label positions of
-- type G and operation E, each with its slaughter record and line. The
-- program sums them per report key. The record is looked up laterally so the
-- date range drives the plan.
SELECT v.data_abate,
       v.numero_lote,
       r.sequencia_abate,
       v.id_especie_gado,
       l.codigo_empresa,
       v.peso,
       v.quantidade,
       v.id,
       r.id_registro_abate
FROM tulmo.v_posicao_etiqueta v
CROSS JOIN LATERAL (SELECT * FROM tulmo_pec.registro_abate x WHERE x.id_carcaca_pesagem = v.id OFFSET 0) r
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = v.id_linha_producao
WHERE v.tipo = 'G' AND v.operacao = 'E'
  AND v.data_abate >= CAST(:data_inicial AS timestamp) AND v.data_abate <= CAST(:data_final AS timestamp)
  -- A part of a range read in parts stops short of the next part first midnight.
  AND (CAST(:fim_incluido AS integer) = 1 OR v.data_abate < CAST(:data_final AS timestamp))
  AND (CAST(:codigo_empresa AS double precision) = 0 AND r.codigo_empresa IS NOT NULL
       OR r.codigo_empresa = CAST(:codigo_empresa AS double precision))
  AND (CAST(:numero_lote AS double precision) = 0 AND v.id_lote_abate IS NOT NULL
       OR v.id_lote_abate = CAST(:numero_lote AS double precision))
  AND (CAST(:sequencia_abate AS double precision) = 0 AND r.sequencia_abate IS NOT NULL
       OR r.sequencia_abate = CAST(:sequencia_abate AS double precision))
