-- The lots of the report window's company and dates, one row each with its
-- supplier and farm, for the multi-pick lookup of lots to trace. The caller
-- fills the braces: {empresa} a number (0: every company the user may see),
-- the dates as quoted dd/mm/yyyy literals or NULL. "SEL" is the mark column; "Empresa" the
-- company of the lot's purchase order, which tells lots apart under 0.
SELECT 0 AS SEL, t."ID", t."Nº Lote", t."Pecuarista", t."Propriedade rural", MIN(t.data_abate) AS "Abate",
       t."Empresa"
FROM (
  SELECT lo.id_lote_abate AS "ID", lo.numero_lote AS "Nº Lote", o.nome_pecuarista AS "Pecuarista",
         o.propriedade_rural AS "Propriedade rural", r.data_abate,
         o.codigo_empresa AS "Empresa"
    FROM tulmo_pec.registro_abate r
    LEFT JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
    JOIN tulmo_pec.lote_abate lo
      ON lo.id_lote_abate = CASE WHEN r.id_carcaca_pesagem IS NULL THEN r.id_lote_abate ELSE c.id_lote_abate END
    JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado
   WHERE (o.codigo_empresa = {empresa} OR ({empresa} = 0 AND permissao_empresa(o.codigo_empresa) = 1))
     AND r.data_abate BETWEEN to_date_br({data_inicial}) AND to_date_br({data_final})
) t
GROUP BY 2, 3, 4, 5, 7
ORDER BY 6, 3, 2
