-- A lookup date column {column} as the text the grid shows: dd/mm/yyyy, with the
-- time when it is not midnight.
CASE WHEN to_char({column}, 'HH24:MI:SS') = '00:00:00' THEN to_char({column}, 'DD/MM/YYYY') ELSE to_char({column}, 'DD/MM/YYYY HH24:MI:SS') END
