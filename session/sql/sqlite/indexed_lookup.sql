-- Joins table {table} as alias {alias} by its indexed column {column} to the outer value {outer}.
JOIN {table} {alias} ON {alias}.{column} = {outer}
