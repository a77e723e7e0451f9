-- A bound integer parameter ({value}); the value's own type is kept.
{value}
