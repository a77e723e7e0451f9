-- Whether the server is a read-only standby, and the time of the last
-- change it replayed from the primary (null before the first), on the
-- session's wall clock as the server clock is read.
SELECT pg_is_in_recovery() AS "Replica",
       date_trunc('second', pg_last_xact_replay_timestamp())::timestamp AS "Aplicado"
