-- One lot's slaughter records within the range (its unweighed records and
-- the records of its weighed carcasses), each with its species, then one row
-- per quartering of the record (reversed or not, whatever its product) with
-- its entry lot and sales-order lot item, and one per deboning weighing of
-- that entry lot, with the first standing quartering of that entry lot by
-- any record of any lot. The trace describes these records; what each adds
-- to the report comes from the report own reading.
SELECT r.id_registro_abate,
       r.data_abate,
       r.sequencia_abate,
       r.codigo_empresa,
       r.id_carcaca_pesagem,
       c.peso1,
       c.peso2,
       r.motivo_desclassificacao,
       e.descricao,
       q.id_quarteio,
       q.banda,
       q.data_movimentacao,
       q.data_estorno,
       q.sequencial_produto,
       pr.tipo_classificacao,
       q.id_lote_entrada,
       v.peso AS peso_lote,
       v.quantidade AS quantidade_lote,
       v.expedido,
       v.id_item_pedido_lote,
       ipl.peso AS peso_item,
       pd.id_pesagem_desossa,
       pd.peso AS peso_desossa,
       pd.data_movimento,
       (SELECT MIN(q2.data_movimentacao) FROM tulmo_pcp.quarteio q2
        WHERE q2.id_lote_entrada = q.id_lote_entrada AND q2.data_estorno IS NULL) AS lote_feito_em,
       pr.descricao AS descricao_produto
FROM (SELECT x.* FROM tulmo_pec.registro_abate x
      WHERE x.id_lote_abate = :lote AND x.id_carcaca_pesagem IS NULL
      UNION ALL
      SELECT x.* FROM tulmo_pec.carcaca_pesagem y
      JOIN tulmo_pec.registro_abate x ON x.id_carcaca_pesagem = y.id_carcaca_pesagem
      WHERE y.id_lote_abate = :lote) r
LEFT JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
LEFT JOIN tulmo_pec.especie_gado e
  ON e.id_especie_gado = CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_especie ELSE c.id_especie_gado END
LEFT JOIN tulmo_pcp.quarteio q ON q.id_registro_abate = r.id_registro_abate
LEFT JOIN tulmo_ven.produto pr ON pr.sequencial_produto = q.sequencial_produto
LEFT JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = q.id_lote_entrada
LEFT JOIN tulmo_ven.item_pedido_lote ipl ON ipl.id_item_pedido_lote = v.id_item_pedido_lote
LEFT JOIN tulmo_pec.pesagem_desossa pd ON pd.id_lote_entrada = v.id_lote_entrada
WHERE r.data_abate >= :data_inicial AND r.data_abate <= :data_final
  AND (:sequencia_abate = 0 OR r.sequencia_abate = :sequencia_abate)
ORDER BY r.data_abate, r.id_registro_abate, q.id_quarteio, pd.id_pesagem_desossa
