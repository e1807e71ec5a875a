-- The five tables as the program made every database before the structure had a version
-- (version 1), on SQLite: an old shop's database for the upgrade's tests.
CREATE TABLE "TbCliente" (
  "Codigo_Cliente" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Data_Cad" TEXT,
  "PF_PJ" TEXT CHECK (length("PF_PJ") <= 50),
  "Nome" TEXT CHECK (length("Nome") <= 100),
  "Data_Nascimento" TEXT,
  "CPF" TEXT CHECK (length("CPF") <= 50),
  "IE" TEXT CHECK (length("IE") <= 50),
  "CGC" TEXT CHECK (length("CGC") <= 50),
  "Razao_Social" TEXT CHECK (length("Razao_Social") <= 100),
  "RG" TEXT CHECK (length("RG") <= 50),
  "Fone" TEXT CHECK (length("Fone") <= 50),
  "Fax" TEXT CHECK (length("Fax") <= 50),
  "E_Mail" TEXT CHECK (length("E_Mail") <= 50),
  "Site" TEXT CHECK (length("Site") <= 50),
  "Endereco" TEXT CHECK (length("Endereco") <= 100),
  "Cidade" TEXT CHECK (length("Cidade") <= 50),
  "CEP" TEXT CHECK (length("CEP") <= 50),
  "UF" TEXT CHECK (length("UF") <= 50),
  "Obs" TEXT
);
CREATE TABLE "TbCadUso" (
  "Codigo" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Nome" TEXT CHECK (length("Nome") <= 50),
  "Login" TEXT CHECK (length("Login") <= 50),
  "Senha" TEXT CHECK (length("Senha") <= 128),
  "ConfSenha" TEXT CHECK (length("ConfSenha") <= 128),
  "Acesso" TEXT CHECK (length("Acesso") <= 50),
  "Status" TEXT CHECK (length("Status") <= 50)
);
CREATE TABLE "TBL_Servicos_Tipos" (
  "Cod_Servico" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Descricao" TEXT CHECK (length("Descricao") <= 255),
  "Temp_Garantia" TEXT CHECK (length("Temp_Garantia") <= 35),
  "Valor" INTEGER,
  "Valor_S_Imp" INTEGER,
  "Imposto" INTEGER
);
CREATE TABLE "TBL_Ordem_Servico" (
  "Cod_Ordem" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Cod_Cliente" TEXT CHECK (length("Cod_Cliente") <= 100),
  "TOS" TEXT CHECK (length("TOS") <= 50),
  "Desc_Equip" TEXT,
  "Desc_Prob" TEXT,
  "Data_Entrada" TEXT,
  "Data_Retirada" TEXT,
  "Deslocamento" INTEGER,
  "Valor_Nota" INTEGER,
  "Val_Acrescimo" INTEGER,
  "Valor_Nota_1" INTEGER,
  "OPC_Pagamento" TEXT CHECK (length("OPC_Pagamento") <= 20),
  "Forma_Pagamento" TEXT CHECK (length("Forma_Pagamento") <= 20),
  "Qtd_Vezes" TEXT CHECK (length("Qtd_Vezes") <= 50),
  "Info_Cheque" TEXT CHECK (length("Info_Cheque") <= 100),
  "Valor_Dinheiro" INTEGER,
  "Troco" INTEGER,
  "Tipo_Cartao" TEXT CHECK (length("Tipo_Cartao") <= 30),
  "Num_Cartao" TEXT CHECK (length("Num_Cartao") <= 30),
  "Banco" TEXT CHECK (length("Banco") <= 30),
  "Confirma" INTEGER NOT NULL DEFAULT 0 CHECK ("Confirma" IN (0, 1)),
  "Atu_Cont_Rec" INTEGER NOT NULL DEFAULT 0 CHECK ("Atu_Cont_Rec" IN (0, 1))
);
CREATE TABLE "TBL_Itens_Ordem_Servico" (
  "Cod_Iten_Ordem" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Cod_Ordem" INTEGER,
  "Cod_Produto" INTEGER,
  "Nome" TEXT CHECK (length("Nome") <= 255),
  "Und" TEXT CHECK (length("Und") <= 40),
  "Unidade" TEXT CHECK (length("Unidade") <= 3),
  "Qtd_Und" TEXT CHECK (length("Qtd_Und") <= 3),
  "Val_Unit" INTEGER,
  "Qtd" REAL,
  "Info_Adic" TEXT,
  "Sub_Total" INTEGER,
  "Atualizado" INTEGER NOT NULL DEFAULT 0 CHECK ("Atualizado" IN (0, 1)),
  "P" INTEGER NOT NULL DEFAULT 0 CHECK ("P" IN (0, 1)),
  "SV" INTEGER NOT NULL DEFAULT 0 CHECK ("SV" IN (0, 1)),
  "Garantia" TEXT CHECK (length("Garantia") <= 50)
);
CREATE INDEX "IX_Itens_Cod_Ordem" ON "TBL_Itens_Ordem_Servico" ("Cod_Ordem");
