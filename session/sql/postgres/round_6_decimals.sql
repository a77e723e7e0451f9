-- The number %1 rounded half away from zero to six decimals.
(CASE WHEN %1 < 0 THEN -floor(0.5 - %1 * CAST(1000000 AS double precision)) ELSE floor(%1 * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision))
