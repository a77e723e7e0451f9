-- The number %1 rounded half away from zero to six decimals. CAST truncates
-- toward zero, so adding one half to the magnitude rounds half away from
-- zero.
(CASE WHEN %1 < 0 THEN -CAST(0.5 - %1 * 1000000.0 AS INTEGER) ELSE CAST(%1 * 1000000.0 + 0.5 AS INTEGER) END / 1000000.0)
