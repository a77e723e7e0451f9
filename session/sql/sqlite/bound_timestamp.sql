-- A bound timestamp parameter (%1): dates are bound as 'YYYY-MM-DD HH:MM:SS'
-- text, the form the plant tables store.
%1
