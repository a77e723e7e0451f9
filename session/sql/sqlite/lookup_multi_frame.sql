SELECT T.*  FROM (
{statement}
) T 
