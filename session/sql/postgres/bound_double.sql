-- A bound number parameter ({value}), typed: the server cannot infer it.
CAST({value} AS double precision)
