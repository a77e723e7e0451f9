-- One row, column "Data": the server clock.
select sysdate() AS "Data" from dual
