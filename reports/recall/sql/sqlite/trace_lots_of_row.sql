-- The slaughter lots behind one row of a report run over every lot: the lots
-- printed with the row's number on its day, of its species and line's
-- company (:empresa 0: any) and, when the report split the lots by sequence,
-- of its sequence (:sequencia 0: any); found through the slaughter records
-- and the weighed carcasses' labels, as the report counts them.
SELECT lo.id_lote_abate
FROM tulmo_pec.registro_abate r
LEFT JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
JOIN tulmo_pec.lote_abate lo
  ON lo.id_lote_abate = CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_lote_abate ELSE c.id_lote_abate END
JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao
WHERE r.data_abate >= :dia AND r.data_abate < :dia_seguinte
  AND lo.numero_lote = :numero_lote
  AND CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_especie ELSE c.id_especie_gado END = :especie
  AND (:empresa = 0 OR l.codigo_empresa = :empresa)
  AND (:sequencia = 0 OR r.sequencia_abate = :sequencia)
UNION
SELECT v.id_lote_abate
FROM tulmo.v_posicao_etiqueta v
JOIN tulmo_pec.registro_abate r ON r.id_carcaca_pesagem = v.id
JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = v.id_linha_producao
WHERE v.tipo = 'G' AND v.operacao = 'E' AND v.id_lote_abate IS NOT NULL
  AND v.data_abate >= :dia AND v.data_abate < :dia_seguinte
  AND v.numero_lote = :numero_lote
  AND v.id_especie_gado = :especie
  AND (:empresa = 0 OR l.codigo_empresa = :empresa)
  AND (:sequencia = 0 OR r.sequencia_abate = :sequencia)
ORDER BY 1
