-- A bound integer parameter (%1); the value's own type is kept.
%1
