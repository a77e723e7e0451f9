-- Joins table {table} as alias {alias} by its indexed column {column} to the outer value {outer}:
-- a lateral lookup kept from being flattened (OFFSET 0), so every row of the
-- outer range probes the index. With the server's default costs a plain join
-- would read the whole history of the big tables for a week's report.
CROSS JOIN LATERAL (SELECT * FROM {table} x WHERE x.{column} = {outer} OFFSET 0) {alias}
