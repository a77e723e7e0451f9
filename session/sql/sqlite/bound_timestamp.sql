-- A bound timestamp parameter ({value}): dates are bound as 'YYYY-MM-DD HH:MM:SS'
-- text, the form the plant tables store.
{value}
