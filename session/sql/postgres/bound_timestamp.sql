-- A bound timestamp parameter ({value}), typed: the server cannot infer it.
CAST({value} AS timestamp)
