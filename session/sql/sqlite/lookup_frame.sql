SELECT * FROM (
{statement}
)
