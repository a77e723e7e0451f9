-- One row, column EMPRESA: the session's current company.
select tulmo.get_empresa() AS "EMPRESA" from tulmo.dual
