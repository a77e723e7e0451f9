SELECT T.*  FROM (
%1
) T 
