-- One row, column "Data": the server clock.
select localtimestamp(0) AS "Data"
