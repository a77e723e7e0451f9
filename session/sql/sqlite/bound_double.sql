-- A bound number parameter ({value}); the value's own type is kept.
{value}
