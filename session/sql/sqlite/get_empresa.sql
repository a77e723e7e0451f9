-- One row, column EMPRESA: the session's current company.
select get_empresa() AS "EMPRESA" from dual
