as_column_type(%1, %2)
