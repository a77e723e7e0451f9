-- A bound integer parameter ({value}), typed: the server cannot infer it.
CAST({value} AS integer)
