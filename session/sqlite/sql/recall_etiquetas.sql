-- The weighed carcasses of the date range: label positions of
-- type G and operation E, each with its slaughter record and line. The
-- program sums them per report key.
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
JOIN tulmo_pec.registro_abate r ON r.id_carcaca_pesagem = v.id
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = v.id_linha_producao
WHERE v.tipo = 'G' AND v.operacao = 'E'
  AND v.data_abate >= :data_inicial AND v.data_abate <= :data_final
  -- A part of a range read in parts stops short of the next part first midnight.
  AND (:fim_incluido = 1 OR v.data_abate < :data_final)
  AND (:codigo_empresa = 0 AND r.codigo_empresa IS NOT NULL OR r.codigo_empresa = :codigo_empresa)
  AND (:numero_lote = 0 AND v.id_lote_abate IS NOT NULL OR v.id_lote_abate = :numero_lote)
  AND (:sequencia_abate = 0 AND r.sequencia_abate IS NOT NULL OR r.sequencia_abate = :sequencia_abate)
