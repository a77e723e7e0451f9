-- The species by identifier, for the trace's texts.
SELECT id_especie_gado, descricao FROM tulmo_pec.especie_gado
