SELECT * FROM (
{statement}
) pesquisa
