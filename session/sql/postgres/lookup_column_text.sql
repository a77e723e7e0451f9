CAST(%1 AS text)
