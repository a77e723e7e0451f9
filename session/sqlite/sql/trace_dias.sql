-- The slaughter days of one lot within the range: of its unweighed
-- records, of its weighed carcasses and of its label positions. The trace
-- reads the lot's records day by day, through the report's own statements.
SELECT r.data_abate
FROM tulmo_pec.registro_abate r
WHERE r.id_lote_abate = :lote AND r.id_carcaca_pesagem IS NULL
  AND r.data_abate >= :data_inicial AND r.data_abate <= :data_final
UNION
SELECT r.data_abate
FROM tulmo_pec.carcaca_pesagem c
JOIN tulmo_pec.registro_abate r ON r.id_carcaca_pesagem = c.id_carcaca_pesagem
WHERE c.id_lote_abate = :lote
  AND r.data_abate >= :data_inicial AND r.data_abate <= :data_final
UNION
SELECT v.data_abate
FROM tulmo.v_posicao_etiqueta v
WHERE v.id_lote_abate = :lote AND v.tipo = 'G' AND v.operacao = 'E'
  AND v.data_abate >= :data_inicial AND v.data_abate <= :data_final
