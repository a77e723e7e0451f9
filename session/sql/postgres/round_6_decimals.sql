-- The number {number} rounded half away from zero to six decimals.
(CASE WHEN {number} < 0 THEN -floor(0.5 - {number} * CAST(1000000 AS double precision)) ELSE floor({number} * CAST(1000000 AS double precision) + 0.5) END / CAST(1000000 AS double precision))
