-- The species: a handful of rows, read whole and looked up per record.
SELECT id_especie_gado, descricao, pesagem, etiqueta_quarteio FROM tulmo_pec.especie_gado
