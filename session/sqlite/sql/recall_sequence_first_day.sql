-- The first slaughter day of sequence :s of lot :l; NULL when there is none.
SELECT min(data_abate) FROM tulmo_pec.registro_abate WHERE id_lote_abate = :l AND sequencia_abate = :s
