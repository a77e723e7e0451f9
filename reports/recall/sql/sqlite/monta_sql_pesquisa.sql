-- Lots (or slaughter sequences) of the report window's lookups: slaughter
-- records with a carcass weighing, then those without, then the "all" row.
-- The caller fills the braces: {empresa} a number (0: every company the user
-- may see), the three dates as quoted dd/mm/yyyy literals or NULL, {filtro}
-- the lot and sequence conditions, {sequencia} and {sequencia_todas} the
-- sequence column (empty for lots) and {todos} the "all" row's text.
SELECT DISTINCT t.* FROM (
  SELECT l.id_lote_abate AS "ID", l.numero_lote AS "Nº Lote", {sequencia}
         r.data_abate AS "Data Abate",
         nome_pecuarista_lote(l.id_lote_abate) || ' - ' || propriedade_rural_lote(l.id_lote_abate) AS "Descrição"
    FROM tulmo_pec.registro_abate r
    JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
    JOIN tulmo_pec.lote_abate l ON l.id_lote_abate = c.id_lote_abate
    JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = l.id_ordem_compra_gado
   WHERE (o.codigo_empresa = {empresa} OR ({empresa} = 0 AND permissao_empresa(o.codigo_empresa) = 1))
     AND r.data_abate BETWEEN to_date_br({data_inicial}) AND to_date_br({data_final})
     AND r.data_abate <= to_date_br({data_base}){filtro}
  UNION ALL
  SELECT l.id_lote_abate, l.numero_lote, {sequencia}
         r.data_abate,
         nome_pecuarista_lote(l.id_lote_abate) || ' - ' || propriedade_rural_lote(l.id_lote_abate)
    FROM tulmo_pec.registro_abate r
    JOIN tulmo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
    JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = l.id_ordem_compra_gado
   WHERE r.id_carcaca_pesagem IS NULL
     AND (o.codigo_empresa = {empresa} OR ({empresa} = 0 AND permissao_empresa(o.codigo_empresa) = 1))
     AND r.data_abate BETWEEN to_date_br({data_inicial}) AND to_date_br({data_final}){filtro}
  UNION ALL
  SELECT 0, 0, {sequencia_todas} NULL, {todos} FROM dual
) t ORDER BY 3 NULLS LAST, 1, 2
