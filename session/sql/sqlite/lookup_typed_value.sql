as_column_type({column}, {value})
