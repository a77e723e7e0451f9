-- A bound timestamp parameter (%1), typed: the server cannot infer it.
CAST(%1 AS timestamp)
