SELECT * FROM (
%1
) pesquisa
