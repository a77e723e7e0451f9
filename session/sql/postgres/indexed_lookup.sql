-- Joins table %1 as alias %2 by its indexed column %3 to the outer value %4:
-- a lateral lookup kept from being flattened (OFFSET 0), so every row of the
-- outer range probes the index. With the server's default costs a plain join
-- would read the whole history of the big tables for a week's report.
CROSS JOIN LATERAL (SELECT * FROM %1 x WHERE x.%3 = %4 OFFSET 0) %2
