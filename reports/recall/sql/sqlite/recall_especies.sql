-- Each kind of animal with its weighing marks, read once per run.
SELECT id_especie_gado, descricao, pesagem, etiqueta_quarteio FROM tulmo_pec.especie_gado
