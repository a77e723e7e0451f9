-- The embedded database is never a standby.
SELECT 0 AS "Replica", NULL AS "Aplicado"
