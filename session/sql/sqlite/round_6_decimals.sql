-- The number {number} rounded half away from zero to six decimals. CAST truncates
-- toward zero, so adding one half to the magnitude rounds half away from
-- zero.
(CASE WHEN {number} < 0 THEN -CAST(0.5 - {number} * 1000000.0 AS INTEGER) ELSE CAST({number} * 1000000.0 + 0.5 AS INTEGER) END / 1000000.0)
